// SPDX-License-Identifier: GPL-3.0-or-later
// MD5 (RFC 1321) whose working state is overwritten once the digest is out.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes the lower-case hexadecimal MD5 digest of the bytes into hex (32 characters, no
// terminator). Nothing of the input stays behind in memory the function used: the state,
// the block buffer and the binary digest are overwritten before it returns. Qt's own hash
// object keeps its state in memory that is freed as it was, with the last block of the input.
void md5HexInto(const char *data, size_t size, char hex[32]);
