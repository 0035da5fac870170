/*
 * Feeds a WAV file to samplesReady on a 20 ms precise timer. Each tick works out how many samples
 * the elapsed time calls for and sends exactly that many, converting file data as needed and
 * padding with zeros once the file runs out.
 */
#include "WavFileAudioInput.h"

namespace {
constexpr int kTickMs = 20;
constexpr qint64 kSamplesPerMs = 16;
}

WavFileAudioInput::WavFileAudioInput(const QString &path, QObject *parent)
    : AudioInput(parent)
    , m_path(path)
{
    m_timer.setInterval(kTickMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &WavFileAudioInput::pump);
}

bool WavFileAudioInput::start(QString *error)
{
    stop();
    if (!m_file.open(m_path, error))
        return false;
    m_converter.emplace(m_file.format());
    m_pending.clear();
    m_sentSamples = 0;
    m_clock.start();
    m_timer.start();
    return true;
}

void WavFileAudioInput::stop()
{
    m_timer.stop();
    m_file.close();
}

void WavFileAudioInput::pump()
{
    // Driven by the clock rather than by tick count, so a late tick catches up: at 45 ms with 640
    // samples already sent, 80 samples are due.
    const qint64 due = m_clock.elapsed() * kSamplesPerMs - m_sentSamples;
    if (due <= 0)
        return;
    // Two bytes per sample, so 80 samples need 160 bytes.
    const qint64 wanted = due * 2;
    QByteArray chunk(8192, Qt::Uninitialized);
    while (m_pending.size() < wanted && !m_file.atEnd()) {
        const qint64 got = m_file.read(chunk.data(), chunk.size());
        if (got > 0)
            m_pending += m_converter->convert(chunk.constData(), got);
    }
    // Once the file is used up, silence fills the rest of the tick.
    if (m_pending.size() < wanted)
        m_pending.append(QByteArray(wanted - m_pending.size(), '\0'));
    const QByteArray out = m_pending.left(wanted);
    m_pending.remove(0, wanted);
    m_sentSamples += due;
    emit samplesReady(out);
}
