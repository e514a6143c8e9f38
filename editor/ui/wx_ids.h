// wx menu and tool ids must stay below 32767: Quillon's command ids map onto them by one fixed offset
// (32771 becomes 1003, 59393 becomes 27625; wx's own ids 5000-5999 are not met).
#pragma once

inline constexpr int kWxIdOffset = 31768;
constexpr int WxId(int command) { return command - kWxIdOffset; }
constexpr int CommandOfWxId(int id) { return id + kWxIdOffset; }
