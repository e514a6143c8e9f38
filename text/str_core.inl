// Construction, assignment, access, cutting and growing of CStrT.
#pragma once
