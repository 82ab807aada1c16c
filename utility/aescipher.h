#ifndef AESCIPHER_H
#define AESCIPHER_H

#include "zublib_global.h"

#include <memory>

class Aes;

// Byte-buffer cipher over Aes in the library's own block format: every 16-byte block of the
// data encrypted alone (the last one zero-filled), then one encrypted trailer block whose first
// four bytes hold, little-endian, how many bytes to drop from the end after decryption
// (16 to 31). The cipher text is 16 * ceil(n / 16) + 16 bytes for n data bytes.
class ZUBLIB_EXPORT AesCipher
{
public:
    // Holds the deployment's default key until setKey is called.
    AesCipher();
    ~AesCipher();

    // length must be 16, 24 or 32; with any other length (or a null key) no key is held and
    // encrypt/decrypt return 0.
    void setKey(int length, const unsigned char *key);
    // out needs room for 16 * ceil(length / 16) + 16 bytes. Returns the cipher length, or 0
    // when out is null or no key is held.
    int encrypt(const unsigned char *in, unsigned length, unsigned char *out);
    // length must be a non-zero multiple of 16; out needs room for length bytes. Returns the
    // plain length, or 0 for a bad length, a null buffer, no key, or a trailer outside 16-31 or
    // longer than the data (wrong key or damaged text).
    int decrypt(const unsigned char *in, unsigned length, unsigned char *out);

private:
    Q_DISABLE_COPY(AesCipher)
    std::unique_ptr<Aes> aes;
};

#endif // AESCIPHER_H
