/*
 * Plays by pulling: a 20 ms timer calls pump, which reads as many whole frames as the sink has
 * free, or without a sink as many as the wall clock says are due since play, writes them out,
 * counts them in m_played and hands a mono float copy to the delegate. pause suspends the sink and
 * keeps the position; openFile drops the sink and rewinds; finish runs once the file is read and
 * the output drained.
 */
#include "AudioPlayer.h"

#include "AppConfig.h"
#include "PcmConverter.h"
#include "VRDLog.h"

#include <QAudioSink>
#include <QMediaDevices>

AudioPlayer::AudioPlayer(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &AudioPlayer::pump);
}

AudioPlayer::~AudioPlayer()
{
    releaseSink();
}

bool AudioPlayer::openFile(const QString &path, QString *error)
{
    pause();
    releaseSink();
    QString reason;
    // A failed open leaves m_open false, so play refuses until another file opens.
    m_open = m_file.open(path, &reason);
    m_played = 0;
    if (!m_open) {
        VRDLogError(QStringLiteral("cannot play: %1").arg(reason));
        if (error)
            *error = reason;
    }
    return m_open;
}

bool AudioPlayer::play(QString *error)
{
    if (m_playing)
        return true;
    QString reason;
    const bool silent = AppConfig::instance().value(QStringLiteral("audio.null_output")) == QLatin1String("1");
    if (!m_open) {
        reason = QStringLiteral("no audio file is open");
    } else if (!silent && !m_sink) {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull())
            reason = QStringLiteral("no audio output device");
        else if (!device.isFormatSupported(m_file.format()))
            reason = QStringLiteral("the audio output device refuses the file's format");
        else
            m_sink = new QAudioSink(device, m_file.format(), this);
    }
    if (m_sink && reason.isEmpty()) {
        // A non-null m_out means the sink was started before and suspended by pause, so it resumes
        // rather than restarting.
        if (m_out) {
            m_sink->resume();
        } else {
            m_out = m_sink->start();
            if (!m_out)
                reason = QStringLiteral("cannot start the audio output device (error %1)").arg(int(m_sink->error()));
        }
    }
    if (!reason.isEmpty()) {
        VRDLogError(QStringLiteral("cannot play: %1").arg(reason));
        if (error)
            *error = reason;
        return false;
    }
    m_playing = true;
    // Restarting the clock with the current position makes silent pacing count only time since
    // this play, not time spent paused.
    m_playedAtStart = m_played;
    m_clock.start();
    m_timer.start();
    // An immediate pump fills the output without waiting for the first tick.
    pump();
    return true;
}

void AudioPlayer::pause()
{
    if (!m_playing)
        return;
    m_playing = false;
    m_timer.stop();
    if (m_sink)
        m_sink->suspend();
}

double AudioPlayer::duration() const
{
    // durationForBytes gives microseconds; dividing by 1e6 gives seconds.
    return m_open ? m_file.format().durationForBytes(m_file.dataSize()) / 1e6 : 0.0;
}

double AudioPlayer::currentTime() const
{
    return m_open ? m_file.format().durationForBytes(m_played) / 1e6 : 0.0;
}

void AudioPlayer::pump()
{
    const QAudioFormat format = m_file.format();
    qint64 room = 0;
    if (m_out)
        room = m_sink->bytesFree();
    else
        room = m_playedAtStart + format.bytesForDuration(m_clock.elapsed() * 1000) - m_played;
    // Rounds down to whole frames: with 4 bytes a frame, 1023 becomes 1020.
    room -= room % format.bytesPerFrame();
    if (room > 0 && !m_file.atEnd()) {
        QByteArray chunk(room, Qt::Uninitialized);
        const qint64 got = m_file.read(chunk.data(), room);
        if (got > 0) {
            if (m_out)
                m_out->write(chunk.constData(), got);
            m_played += got;
            const std::vector<float> buffer = PcmConverter::monoFloats(format, chunk.constData(), got);
            if (m_delegate && !buffer.empty())
                m_delegate->audioPlayerPlayedAudio(this, buffer.data(), int(buffer.size()));
        }
    }
    // Done once the file is read and the device has played what it was given.
    if (m_file.atEnd() && (!m_sink || m_sink->bytesFree() >= m_sink->bufferSize()
                           || m_sink->state() == QAudio::IdleState))
        finish();
}

void AudioPlayer::finish()
{
    m_playing = false;
    m_timer.stop();
    releaseSink();
    if (m_delegate)
        m_delegate->audioPlayerReachedEndOfFile(this);
}

void AudioPlayer::releaseSink()
{
    if (!m_sink)
        return;
    m_sink->stop();
    m_sink->deleteLater();
    m_sink = nullptr;
    // m_out belongs to the sink, so it is cleared with it.
    m_out = nullptr;
}
