#pragma once

#include <QString>
#include <QtGlobal>

// The bounds of the replies the client reads whole, in size and time, and how a breach reads.
// The transfer (HttpTransfer) holds a reply to its bounds as its bytes come: it ends the reply
// as soon as it grows past its size or is not complete in its time, so a peer that never stops
// sending costs no more memory than the bound.
class ReplyLimit
{
public:
    struct Bounds
    {
        qint64 maxBytes = 0;
        // From the start for a request without a body, else from the reply's first byte, so
        // that a slow upload does not count. 0: the caller bounds the time itself.
        int maxMs = 0;
    };
    enum Breach { NoBreach, TooLarge, TooSlow, HeadTooLarge };

    // What a transfer keeps of its heads (interim ones and those of redirects included) and of
    // the trailer fields after a chunked body, together: a real peer's heads are a few KiB.
    static constexpr qint64 kMaxHeadBytes = 256 * 1024;

    // Service API replies: JSON, a task's corpus at most. Their calls have a deadline of their own.
    static Bounds apiJson() { return {8 << 20, 0}; }
    // The answer to an upload report: a small JSON object.
    static Bounds report() { return {1 << 20, 60000}; }
    // A picture of the task hall, a task or an account.
    static Bounds image() { return {8 << 20, 60000}; }
    // Storage replies are XML listings and errors, or a blob's bytes; their time follows the
    // storage time-out.
    static Bounds storageXml(int timeoutMs) { return {16 << 20, 2 * timeoutMs}; }
    static Bounds blobData(int timeoutMs) { return {qint64(256) << 20, 10 * timeoutMs}; }

    // What a breach reports, as the reply's failure.
    static QString failure(Breach breach, const Bounds &bounds);

    // Outside text as a log line carries it: its start, marked where cut, without the values
    // of tokens and passwords.
    static QString excerpt(const QString &text, int maxChars = 300);
};
