#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <optional>

// Stateless helpers shared by the whole client. Each group lives in its own source file
// (VRDHelperNetwork.cpp, VRDHelperBase64.cpp, ...).
class VRDHelper
{
public:
    VRDHelper() = delete;

    // Network: a fresh synchronous probe of the reachability host on each call.
    static bool isReachable();
    static bool isReachableViaWiFi();
    static bool isReachableViaWWAN();
    // A valid http or https address: the only kind the client hands to the platform to open.
    static bool isWebURL(const QUrl &url);

    // Base64 (standard alphabet, "=" padding, no line breaks).
    static QString encodeByBase64StringWithString(const QString &text);
    static QString encodeByBase64StringWithData(const QByteArray &data);
    // Nothing when the text is not Base64.
    static std::optional<QByteArray> decodeByBase64DataWithString(const QString &base64);
    static std::optional<QByteArray> decodeByBase64DataWithData(const QByteArray &base64);
    // Nothing when the text is not Base64 or the bytes are not UTF-8.
    static std::optional<QString> decodeByBase64StringWithString(const QString &base64);
    static std::optional<QString> decodeByBase64StringWithData(const QByteArray &base64);
    // The bytes as UTF-8 text; nothing when they are not valid UTF-8.
    static std::optional<QString> stringWithUtf8Data(const QByteArray &bytes);

    // User defaults (standard suite). An empty key does nothing / yields nothing.
    static void setUserDefaultsObj(const QVariant &obj, const QString &key);
    static QVariant userDeaultsForKey(const QString &key);
    static bool userDefaultsBoolValueForKey(const QString &key);
    static void setUserDefaultsBool(bool value, const QString &key);

    // File: decimal byte-count text ("999 bytes", "1.2 MB").
    static QString readableFileSize(quint64 bytes);

    // Device.
    static QString deviceType();
    static QString osVersion();
    static QString systemVersion();
    // 16 lower-case hex characters, kept in user defaults and in the keychain store.
    static QString deviceUUID();
    // A desktop has no cellular provider.
    static bool isSimcardAvailable();

    // App.
    static QString channelId();
    // The channel from a property list with a "CHANNEL" string; "App Store" when missing or empty.
    static QString channelIdFromPlist(const QString &plistPath);
    static QString buildVersion();
    static QString releaseVersion();
    static QString bundleName();

    // Crypto: AES-128 ECB with PKCS#7 padding; the first 16 bytes of key are used.
    // Nothing on any failure (short key, bad length, bad padding).
    static std::optional<QByteArray> encryptContent(const QByteArray &data, const QByteArray &key);
    static std::optional<QByteArray> decryptContent(const QByteArray &data, const QByteArray &key);
    // The captured-file cipher: 0 written, -1 failed.
    static int encryptFile(const QString &inPath, const QString &outPath);
    // Byte i XOR key byte (i mod key length); an empty key leaves the data as it is.
    static QByteArray xorContent(const QByteArray &data, const QByteArray &key);
    // MD5 of the UTF-8 bytes (up to the first NUL) as 32 lower-case hex characters.
    static QString md5(const QString &text);
    // Characters 8 to 23 of md5().
    static QString md5_16(const QString &text);
    // AES-256-CBC with PKCS#7 over the UTF-8 text; key and IV are bytes 0-31 and 32-47 of
    // SHA-384(keyText). The account store enciphers its columns with it.
    static std::optional<QString> aes256EncryptToBase64(const QString &text, const QString &keyText);
    static std::optional<QString> aes256DecryptFromBase64(const QString &base64, const QString &keyText);
};
