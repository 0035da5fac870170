/*
 * Wraps OpenSSL EVP for the helper's ciphers and hashes: runCipher performs one padded encrypt or
 * decrypt pass and digest hashes a byte array. On top of them sit the AES-128-ECB content cipher,
 * the AES-256-CBC column cipher keyed from SHA-384 of a text, MD5 hex, and a byte XOR; file
 * encryption is handed to encryptFileWithAES with paths in the file system's encoding.
 */
#include "VRDHelper.h"

#include "AES.h"

#include <QFile>

#include <openssl/evp.h>

#include <memory>

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// One-shot EVP run with PKCS#7 padding; nothing on any failure.
std::optional<QByteArray> runCipher(const EVP_CIPHER *cipher, bool encrypt, const QByteArray &data,
                                    const unsigned char *key, const unsigned char *iv)
{
    // The unique_ptr frees the context on every return path, failures included.
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key, iv, encrypt ? 1 : 0) != 1)
        return std::nullopt;
    // One block of room covers the padding: 20 bytes of plaintext under AES-128 encrypt to 32
    // bytes in a 36-byte buffer, and 16 bytes encrypt to 32 because a full padding block is added.
    QByteArray out(data.size() + EVP_CIPHER_block_size(cipher), Qt::Uninitialized);
    int written = 0;
    int last = 0;
    auto *dst = reinterpret_cast<unsigned char *>(out.data());
    if (EVP_CipherUpdate(ctx.get(), dst, &written, reinterpret_cast<const unsigned char *>(data.constData()),
                         int(data.size()))
            != 1
        || EVP_CipherFinal_ex(ctx.get(), dst + written, &last) != 1)
        return std::nullopt;
    // Trims the buffer to what was actually produced.
    out.truncate(written + last);
    return out;
}

QByteArray digest(const EVP_MD *md, const QByteArray &bytes)
{
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.constData(), size_t(bytes.size()), value, &size, md, nullptr) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char *>(value), int(size));
}

// Key (32 bytes) and IV (16 bytes) of the column cipher, from SHA-384 of the key text.
QByteArray columnKeyMaterial(const QString &keyText)
{
    return digest(EVP_sha384(), keyText.toUtf8());
}

} // namespace

std::optional<QByteArray> VRDHelper::encryptContent(const QByteArray &data, const QByteArray &key)
{
    // AES-128 reads exactly 16 key bytes, so any beyond that are ignored; ECB takes no IV, hence
    // the nullptr.
    if (key.size() < 16)
        return std::nullopt;
    return runCipher(EVP_aes_128_ecb(), true, data, reinterpret_cast<const unsigned char *>(key.constData()),
                     nullptr);
}

std::optional<QByteArray> VRDHelper::decryptContent(const QByteArray &data, const QByteArray &key)
{
    if (key.size() < 16)
        return std::nullopt;
    return runCipher(EVP_aes_128_ecb(), false, data, reinterpret_cast<const unsigned char *>(key.constData()),
                     nullptr);
}

int VRDHelper::encryptFile(const QString &inPath, const QString &outPath)
{
    return encryptFileWithAES(QFile::encodeName(inPath).constData(), QFile::encodeName(outPath).constData());
}

QByteArray VRDHelper::xorContent(const QByteArray &data, const QByteArray &key)
{
    QByteArray out = data;
    if (key.isEmpty())
        return out;
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = char(out[i] ^ key[i % key.size()]);
    return out;
}

QString VRDHelper::md5(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    const qsizetype nul = bytes.indexOf('\0');
    // Text after an embedded NUL does not affect the hash: "ab", NUL, "c" hashes the same as "ab".
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromLatin1(digest(EVP_md5(), bytes).toHex());
}

QString VRDHelper::md5_16(const QString &text)
{
    // The 32 hex characters from index 8 through 23, the middle half.
    return md5(text).mid(8, 16);
}

std::optional<QString> VRDHelper::aes256EncryptToBase64(const QString &text, const QString &keyText)
{
    const QByteArray material = columnKeyMaterial(keyText);
    // SHA-384 yields exactly 48 bytes; anything shorter means the digest failed.
    if (material.size() < 48)
        return std::nullopt;
    const auto *bytes = reinterpret_cast<const unsigned char *>(material.constData());
    // Key bytes 0 to 31, IV bytes 32 to 47.
    const auto sealed = runCipher(EVP_aes_256_cbc(), true, text.toUtf8(), bytes, bytes + 32);
    if (!sealed)
        return std::nullopt;
    return QString::fromLatin1(sealed->toBase64());
}

std::optional<QString> VRDHelper::aes256DecryptFromBase64(const QString &base64, const QString &keyText)
{
    const auto data = decodeByBase64DataWithString(base64);
    const QByteArray material = columnKeyMaterial(keyText);
    if (!data || material.size() < 48)
        return std::nullopt;
    const auto *bytes = reinterpret_cast<const unsigned char *>(material.constData());
    const auto plain = runCipher(EVP_aes_256_cbc(), false, *data, bytes, bytes + 32);
    if (!plain)
        return std::nullopt;
    // Decrypted bytes that are not valid UTF-8 also give nothing.
    return stringWithUtf8Data(*plain);
}
