/*
 * Turns byte buffers into the block format and back. encrypt sends each whole 16-byte block
 * through Aes::Cipher, encrypts a zero-filled partial tail, then appends the trailer block.
 * decrypt runs Aes::InvCipher over every block and reads the trailer from the last plain block to
 * find the plain length. The only shared state is the Aes object, which setKey replaces or drops.
 */
#include "aescipher.h"

#include "aes.h"
#include "zublib_config.h"

#include <cstring>

namespace {

const unsigned char DefaultKey[] = ZUBLIB_AES_DEFAULT_KEY_BYTES;
static_assert(sizeof(DefaultKey) == 16, "the default key must be 16 bytes");

const unsigned BlockSize = 16;

} // namespace

AesCipher::AesCipher() : aes(new Aes(sizeof(DefaultKey), DefaultKey)) {}

AesCipher::~AesCipher() = default;

void AesCipher::setKey(int length, const unsigned char *key)
{
    if (!key || (length != 16 && length != 24 && length != 32)) {
        aes.reset();
        return;
    }
    aes.reset(new Aes(length, key));
}

int AesCipher::encrypt(const unsigned char *in, unsigned length, unsigned char *out)
{
    // A null input is accepted only for zero length; the output is then just the 16-byte trailer
    // block.
    if (!out || !aes || (!in && length > 0))
        return 0;

    const unsigned whole = length / BlockSize;
    const unsigned rest = length % BlockSize;
    unsigned char *cursor = out;
    for (unsigned i = 0; i < whole; ++i, cursor += BlockSize)
        aes->Cipher(in + i * BlockSize, cursor);

    unsigned char block[BlockSize];
    if (rest > 0) {
        std::memset(block, 0, BlockSize);
        std::memcpy(block, in + whole * BlockSize, rest);
        aes->Cipher(block, cursor);
        cursor += BlockSize;
    }

    // Example: 20 bytes give rest 4 and trailer 12 + 16 = 28, so 16 + 16 + 16 = 48 cipher bytes,
    // and decrypt returns 48 - 28 = 20. With 32 bytes, rest is 0 and the trailer is 16.
    const quint32 trailer = (BlockSize - rest) % BlockSize + BlockSize;
    std::memset(block, 0, BlockSize);
    for (int i = 0; i < 4; ++i)
        block[i] = static_cast<unsigned char>((trailer >> (8 * i)) & 0xFF);
    aes->Cipher(block, cursor);
    cursor += BlockSize;

    return static_cast<int>(cursor - out);
}

int AesCipher::decrypt(const unsigned char *in, unsigned length, unsigned char *out)
{
    if (!out || !in || !aes || length == 0 || length % BlockSize != 0)
        return 0;

    for (unsigned offset = 0; offset < length; offset += BlockSize)
        aes->InvCipher(in + offset, out + offset);

    const unsigned char *last = out + length - BlockSize;
    // The trailer is read back little-endian, matching how encrypt wrote it.
    const quint32 trailer = quint32(last[0]) | quint32(last[1]) << 8 | quint32(last[2]) << 16 | quint32(last[3]) << 24;
    // A wrong key or a damaged text decrypts to an arbitrary trailer; never let it index
    // outside the buffer.
    if (trailer < BlockSize || trailer > 2 * BlockSize - 1 || trailer > length)
        return 0;
    return static_cast<int>(length - trailer);
}
