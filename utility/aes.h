#ifndef AES_H
#define AES_H

#include "zublib_global.h"

// The AES block cipher of FIPS-197 for 16-, 24- and 32-byte keys. Blocks enter and leave the
// state column by column. One object holds one key schedule and must not be shared between
// threads while in use.
class ZUBLIB_EXPORT Aes
{
public:
    // keyLength in bytes: 16, 24 or 32. Any other length is a caller error; the schedule is
    // then built from a zero-filled key of the nearest valid size, never reading past
    // keyLength bytes.
    Aes(int keyLength, const unsigned char *key);

    // Builds the round-key schedule from a key of the length given to the constructor.
    void KeyExpansion(const unsigned char *key);
    // Encrypts / decrypts one 16-byte block; input and output may be the same buffer.
    void Cipher(const unsigned char *input, unsigned char *output);
    void InvCipher(const unsigned char *input, unsigned char *output);

private:
    void AddRoundKey(int round);
    void SubBytes();
    void InvSubBytes();
    void ShiftRows();
    void InvShiftRows();
    void MixColumns();
    void InvMixColumns();

    static const int Nb = 4;
    int Nk;
    int Nr;
    unsigned char key[32];
    unsigned char w[16 * 15];
    unsigned char State[4][4];
};

#endif // AES_H
