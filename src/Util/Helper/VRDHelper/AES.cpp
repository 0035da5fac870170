/*
 * Encrypts 16-byte blocks under a 128-bit key and uses them to encipher whole files. The
 * constructor fills m_sbox and then expands the key into eleven round keys, and encryptBlock uses
 * them in order 0 to 10 through addRoundKey. encryptBuffer enciphers each block on its own with no
 * chaining, so equal plaintext blocks give equal ciphertext. encryptFileWithAES takes its key from
 * the app configuration, streams the input through encryptBuffer and hands the output to
 * SafeFile::write.
 */
#include "AES.h"

#include "AppConfig.h"
#include "Paths.h"
#include "SafeFile.h"
#include "VRDLog.h"

#include <QByteArray>
#include <QFile>

#include <cstdio>
#include <cstring>

static const uint8_t kSBox[256] = {
    0x63, 0x7c, 0x77, 0x7b, 0xf2, 0x6b, 0x6f, 0xc5, 0x30, 0x01, 0x67, 0x2b, 0xfe, 0xd7, 0xab, 0x76,
    0xca, 0x82, 0xc9, 0x7d, 0xfa, 0x59, 0x47, 0xf0, 0xad, 0xd4, 0xa2, 0xaf, 0x9c, 0xa4, 0x72, 0xc0,
    0xb7, 0xfd, 0x93, 0x26, 0x36, 0x3f, 0xf7, 0xcc, 0x34, 0xa5, 0xe5, 0xf1, 0x71, 0xd8, 0x31, 0x15,
    0x04, 0xc7, 0x23, 0xc3, 0x18, 0x96, 0x05, 0x9a, 0x07, 0x12, 0x80, 0xe2, 0xeb, 0x27, 0xb2, 0x75,
    0x09, 0x83, 0x2c, 0x1a, 0x1b, 0x6e, 0x5a, 0xa0, 0x52, 0x3b, 0xd6, 0xb3, 0x29, 0xe3, 0x2f, 0x84,
    0x53, 0xd1, 0x00, 0xed, 0x20, 0xfc, 0xb1, 0x5b, 0x6a, 0xcb, 0xbe, 0x39, 0x4a, 0x4c, 0x58, 0xcf,
    0xd0, 0xef, 0xaa, 0xfb, 0x43, 0x4d, 0x33, 0x85, 0x45, 0xf9, 0x02, 0x7f, 0x50, 0x3c, 0x9f, 0xa8,
    0x51, 0xa3, 0x40, 0x8f, 0x92, 0x9d, 0x38, 0xf5, 0xbc, 0xb6, 0xda, 0x21, 0x10, 0xff, 0xf3, 0xd2,
    0xcd, 0x0c, 0x13, 0xec, 0x5f, 0x97, 0x44, 0x17, 0xc4, 0xa7, 0x7e, 0x3d, 0x64, 0x5d, 0x19, 0x73,
    0x60, 0x81, 0x4f, 0xdc, 0x22, 0x2a, 0x90, 0x88, 0x46, 0xee, 0xb8, 0x14, 0xde, 0x5e, 0x0b, 0xdb,
    0xe0, 0x32, 0x3a, 0x0a, 0x49, 0x06, 0x24, 0x5c, 0xc2, 0xd3, 0xac, 0x62, 0x91, 0x95, 0xe4, 0x79,
    0xe7, 0xc8, 0x37, 0x6d, 0x8d, 0xd5, 0x4e, 0xa9, 0x6c, 0x56, 0xf4, 0xea, 0x65, 0x7a, 0xae, 0x08,
    0xba, 0x78, 0x25, 0x2e, 0x1c, 0xa6, 0xb4, 0xc6, 0xe8, 0xdd, 0x74, 0x1f, 0x4b, 0xbd, 0x8b, 0x8a,
    0x70, 0x3e, 0xb5, 0x66, 0x48, 0x03, 0xf6, 0x0e, 0x61, 0x35, 0x57, 0xb9, 0x86, 0xc1, 0x1d, 0x9e,
    0xe1, 0xf8, 0x98, 0x11, 0x69, 0xd9, 0x8e, 0x94, 0x9b, 0x1e, 0x87, 0xe9, 0xce, 0x55, 0x28, 0xdf,
    0x8c, 0xa1, 0x89, 0x0d, 0xbf, 0xe6, 0x42, 0x68, 0x41, 0x99, 0x2d, 0x0f, 0xb0, 0x54, 0xbb, 0x16,
};

// One constant per group of four key-schedule words: word i, a multiple of 4 from 4 to 40, uses
// kRcon[i / 4 - 1], so all ten entries are used.
static const uint8_t kRcon[10] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1b, 0x36};

AES::AES(const uint8_t key[16])
{
    // Must come before expandKey, which substitutes bytes through m_sbox.
    std::memcpy(m_sbox, kSBox, sizeof m_sbox);
    expandKey(key, m_roundKeys);
}

AES::~AES() = default;

void AES::expandKey(const uint8_t key[16], uint8_t dest[176])
{
    std::memcpy(dest, key, 16);
    // Works on 4-byte words: words 0-3 are the key itself and words 4-43 are derived, 44 words in
    // all, filling the 176 bytes.
    for (int i = 4; i < 44; ++i) {
        uint8_t temp[4];
        std::memcpy(temp, dest + (i - 1) * 4, 4);
        if (i % 4 == 0) {
            // RotWord, SubWord, Rcon
            const uint8_t first = temp[0];
            // Rotates and substitutes in one step: the new byte 0 is the old byte 1, the old byte
            // 0 moves to byte 3, and the round constant touches byte 0 only.
            temp[0] = m_sbox[temp[1]] ^ kRcon[i / 4 - 1];
            temp[1] = m_sbox[temp[2]];
            temp[2] = m_sbox[temp[3]];
            temp[3] = m_sbox[first];
        }
        for (int j = 0; j < 4; ++j)
            dest[i * 4 + j] = dest[(i - 4) * 4 + j] ^ temp[j];
    }
}

void AES::subBytes(uint8_t state[16])
{
    for (int i = 0; i < 16; ++i)
        state[i] = m_sbox[state[i]];
}

void AES::addRoundKey(uint8_t state[16], int round)
{
    for (int i = 0; i < 16; ++i)
        state[i] ^= m_roundKeys[round * 16 + i];
}

// state[r + 4c] is row r, column c.
void AES::shiftRows(uint8_t state[16])
{
    uint8_t out[16];
    // Row r rotates left by r columns, so in row 1 output column 0 takes input column 1; a copy is
    // needed because writing in place would overwrite bytes still to be read.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r + 4 * c] = state[r + 4 * ((c + r) % 4)];
    std::memcpy(state, out, 16);
}

void AES::mixColumns(uint8_t state[16])
{
    for (int c = 0; c < 4; ++c) {
        uint8_t *col = state + 4 * c;
        // The four inputs are saved first because each output byte needs all four original bytes
        // of the column.
        const uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
        col[0] = gfMultiply(2, a0) ^ gfMultiply(3, a1) ^ a2 ^ a3;
        col[1] = a0 ^ gfMultiply(2, a1) ^ gfMultiply(3, a2) ^ a3;
        col[2] = a0 ^ a1 ^ gfMultiply(2, a2) ^ gfMultiply(3, a3);
        col[3] = gfMultiply(3, a0) ^ a1 ^ a2 ^ gfMultiply(2, a3);
    }
}

uint8_t AES::gfMultiply(uint8_t factor, uint8_t value)
{
    uint8_t result = 0;
    uint8_t power = value;
    // Only the low four bits of factor are read, enough for the 2 and 3 that mixColumns passes.
    // Example: factor 3, value 0x80: bit 0 adds 0x80, the doubling shifts the top bit out and XORs
    // 0x1b, and bit 1 adds that, giving 0x9b.
    for (int bit = 0; bit < 4; ++bit) {
        if (factor & (1 << bit))
            result ^= power;
        power = uint8_t((power << 1) ^ ((power & 0x80) ? 0x1b : 0x00));
    }
    return result;
}

void AES::encryptBlock(uint8_t block[16])
{
    addRoundKey(block, 0);
    // Nine full rounds use round keys 1-9; the last round below leaves out mixColumns and uses
    // round key 10.
    for (int round = 1; round < 10; ++round) {
        subBytes(block);
        shiftRows(block);
        mixColumns(block);
        addRoundKey(block, round);
    }
    subBytes(block);
    shiftRows(block);
    addRoundKey(block, 10);
}

void AES::encryptBuffer(uint8_t *buffer, size_t length)
{
    // With length 0 the byte count ends at the first zero byte. A block starts at each multiple of
    // 16 below length, so a length of 20 enciphers two blocks, 32 bytes.
    if (length == 0)
        length = std::strlen(reinterpret_cast<const char *>(buffer));
    for (size_t offset = 0; offset < length; offset += 16)
        encryptBlock(buffer + offset);
}

static QByteArray fileKey()
{
    // A setting longer than 16 UTF-8 bytes keeps only its first 16; a shorter one is padded with
    // zero bytes.
    QByteArray key = AppConfig::instance().value(QStringLiteral("secrets.file_key")).toUtf8();
    key.resize(16, '\0');
    return key;
}

int32_t encryptFileWithAES(const char *inPath, const char *outPath)
{
    const QByteArray key = fileKey();
    AES aes(reinterpret_cast<const uint8_t *>(key.constData()));
    const QString input = QFile::decodeName(inPath);
    const QString output = QFile::decodeName(outPath);

    QFile in(input);
    if (!in.open(QIODevice::ReadOnly)) {
        std::printf("fp is null\n");
        std::fflush(stdout);
        VRDLogError(QStringLiteral("file cipher cannot open %1").arg(Paths::abbreviateWithTilde(input)));
        return -1;
    }

    // The output is staged and put in place whole: a cipher cut short (a kill, a full disk)
    // leaves no package at its name that would pass for the recording.
    QString error;
    const bool ok = SafeFile::write(output, [&](QIODevice &out) {
        // 4096-byte chunks, each padded on its own; written 64 KiB at a time.
        QByteArray pending;
        pending.reserve(64 * 1024);
        uint8_t buffer[4096];
        for (;;) {
            const qint64 count = in.read(reinterpret_cast<char *>(buffer), sizeof buffer);
            if (count < 0)
                return false; // a read error must not pass for the end of the file
            if (count == 0)
                break;
            // Rounds the count up to a multiple of 16: a full 4096-byte chunk needs no padding,
            // and a 100-byte read becomes 112 bytes with 12 zeros. Because 4096 is a multiple of
            // 16, the padding always fits in the buffer.
            const size_t padded = (size_t(count) + 15) / 16 * 16;
            std::memset(buffer + count, 0, padded - size_t(count));
            aes.encryptBuffer(buffer, padded);
            pending.append(reinterpret_cast<const char *>(buffer), qsizetype(padded));
            if (pending.size() >= 64 * 1024) {
                if (out.write(pending) != pending.size())
                    return false;
                pending.resize(0);
            }
        }
        return out.write(pending) == pending.size();
    }, &error);
    if (!ok) {
        // When the read failed, the input file's own message is logged; otherwise the message
        // SafeFile::write left in error.
        const QString why = in.error() != QFileDevice::NoError ? in.errorString() : error;
        VRDLogError(QStringLiteral("file cipher failed on %1: %2").arg(Paths::abbreviateWithTilde(input), why));
        return -1;
    }
    return 0;
}
