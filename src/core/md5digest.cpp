// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/md5digest.h"

#include "core/secretmemory.h"

#include <algorithm>
#include <cstring>

namespace {

// Computes an MD5 digest and writes it as lowercase hex. Input is gathered into 64-byte blocks by
// take(), which runs transform() on each full one; md5HexInto() then adds the padding and length
// through the same path. All of them work on one Md5State, which is wiped at the end because it
// still holds input bytes and words derived from them.
struct Md5State
{
    uint32_t a = 0x67452301;
    uint32_t b = 0xefcdab89;
    uint32_t c = 0x98badcfe;
    uint32_t d = 0x10325476;
    uint64_t length = 0; // bytes taken so far
    unsigned char block[64] = {};
    uint32_t words[16] = {};
};

const uint32_t K[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
const int SHIFT[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                       5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                       4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                       6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// n must stay within 1 to 31, since a shift by 32 is undefined; SHIFT holds 4 to 23.
uint32_t rotateLeft(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

// One 64-byte block; the words are kept in the state so that they are wiped with it.
void transform(Md5State &s)
{
    // Words are assembled low byte first by shifting, so the result does not depend on the
    // machine's byte order: bytes 01 02 03 04 give 0x04030201.
    for (int i = 0; i < 16; ++i) {
        s.words[i] = uint32_t(s.block[i * 4]) | uint32_t(s.block[i * 4 + 1]) << 8 |
                     uint32_t(s.block[i * 4 + 2]) << 16 | uint32_t(s.block[i * 4 + 3]) << 24;
    }
    uint32_t a = s.a, b = s.b, c = s.c, d = s.d;
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        // The old d is saved first because the shuffle overwrites it before it becomes the new a.
        const uint32_t next = d;
        d = c;
        c = b;
        b = b + rotateLeft(a + f + K[i] + s.words[g], SHIFT[i]);
        a = next;
    }
    s.a += a;
    s.b += b;
    s.c += c;
    s.d += d;
}

void take(Md5State &s, const unsigned char *data, size_t size)
{
    // The fill level comes from the old length, so it must be read before size is added. A full
    // block is transformed at once, so between calls fewer than 64 bytes wait.
    size_t used = size_t(s.length % 64);
    s.length += size;
    while (size > 0) {
        const size_t n = std::min(size, 64 - used);
        std::memcpy(s.block + used, data, n);
        used += n;
        data += n;
        size -= n;
        if (used == 64) {
            transform(s);
            used = 0;
        }
    }
}

} // namespace

void md5HexInto(const char *data, size_t size, char hex[32])
{
    Md5State s;
    take(s, reinterpret_cast<const unsigned char *>(data), size);
    // Taken before padding, because take() counts the padding bytes in length too.
    const uint64_t bits = s.length * 8;
    const unsigned char pad[64] = {0x80};
    const size_t used = size_t(s.length % 64);
    // Pads to 56 bytes modulo 64, leaving room for the 8-byte length. With 3 bytes used it adds
    // 53; with 60 used it adds 60, spilling into another block. At least one byte goes in, so the
    // 0x80 marker is present even for empty input.
    take(s, pad, used < 56 ? 56 - used : 120 - used);
    unsigned char tail[8];
    for (int i = 0; i < 8; ++i)
        tail[i] = static_cast<unsigned char>(bits >> (8 * i));
    // Fills the last block exactly, which makes take() transform it; the digest words are final
    // only after this.
    take(s, tail, 8);

    static const char digits[] = "0123456789abcdef";
    uint32_t parts[4] = {s.a, s.b, s.c, s.d};
    // Each word goes out low byte first, two digits per byte. Exactly 32 characters are written,
    // with no terminating NUL.
    for (int i = 0; i < 16; ++i) {
        const unsigned char byte = static_cast<unsigned char>(parts[i / 4] >> (8 * (i % 4)));
        hex[i * 2] = digits[byte >> 4];
        hex[i * 2 + 1] = digits[byte & 0x0f];
    }
    wipeBytes(&s, sizeof s);
    wipeBytes(parts, sizeof parts);
}
