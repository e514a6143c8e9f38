// The texts packed into the programs at build time (library q_resources). Unpack them with
// CStrW::FromPackedText or CStrA::FromPackedText.
#pragma once

#include "text/packed.h"

// The new-document TMX template: UTF-16LE text with a byte-order mark and CR LF line ends, its header's
// source language written as "@@-##".
const BlobHeader* NewDocumentTemplateBlob();
// The help documents (RTF): the general help and the guide to the pattern, replacement and custom-filter
// languages.
const BlobHeader* GeneralHelpBlob();
const BlobHeader* FilterFormatGuideBlob();
