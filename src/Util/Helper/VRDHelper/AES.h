#pragma once

#include <cstddef>
#include <cstdint>

// AES-128 block encryption as FIPS-197 defines it (state filled column by column). It only
// enciphers; the file cipher uses it block by block.
class AES
{
public:
    explicit AES(const uint8_t key[16]);
    virtual ~AES();

    // The key schedule: 11 round keys of 16 bytes into dest (176 bytes).
    void expandKey(const uint8_t key[16], uint8_t dest[176]);
    void encryptBlock(uint8_t block[16]);
    void shiftRows(uint8_t state[16]);
    void mixColumns(uint8_t state[16]);
    // Multiplication in GF(2^8) by a factor below 16.
    uint8_t gfMultiply(uint8_t factor, uint8_t value);
    // Enciphers 16-byte blocks in place from offset 0 while the offset is below length; the
    // buffer must hold length rounded up to 16. A length of 0 means strlen(buffer).
    void encryptBuffer(uint8_t *buffer, size_t length);

    const uint8_t *roundKeys() const { return m_roundKeys; }

private:
    void subBytes(uint8_t state[16]);
    void addRoundKey(uint8_t state[16], int round);

    uint8_t m_sbox[256];
    uint8_t m_roundKeys[176];
};

// The captured-file cipher: the input in 4096-byte chunks, each zero-padded to a multiple of 16
// and enciphered with AES-128 ECB under the key of the setting secrets.file_key.
// The output is written to a staged file and put in place whole, or not at all.
// 0 written, -1 when a file cannot be opened, read or written.
int32_t encryptFileWithAES(const char *inPath, const char *outPath);
