/*
 * Writes a WAV file: record writes a 44-byte canonical header with a data size of 0, each
 * samplesReady chunk is then appended and counted in m_dataBytes, and finishFile patches the RIFF
 * size at offset 4 and the data size at offset 40 before closing. pause drops the input but keeps
 * the file open, so record goes on appending; stop or a failure finishes the file, and a recorder
 * that has started can never record again. While metering is on, chunks feed a sum of squares and
 * a peak that updateMeters turns into decibels.
 */
#include "AudioRecorder.h"

#include "AudioInput.h"
#include "Paths.h"
#include "VRDLog.h"
#include "WavFile.h"

#include <QtEndian>

#include <cmath>

AudioRecorder::AudioRecorder(const QString &path, QObject *parent)
    : QObject(parent)
    , m_path(path)
{
}

AudioRecorder::~AudioRecorder()
{
    // The destructor finishes the file but calls no delegate.
    if (m_recording || m_paused) {
        if (m_input)
            m_input->stop();
        finishFile();
    }
}

bool AudioRecorder::startInput(QString *reason)
{
    m_input = AudioInput::create();
    connect(m_input.get(), &AudioInput::samplesReady, this, &AudioRecorder::write);
    connect(m_input.get(), &AudioInput::failed, this, &AudioRecorder::fail);
    if (m_input->start(reason))
        return true;
    // A failed input is discarded, so the recorder holds no input after the failure.
    m_input.reset();
    return false;
}

bool AudioRecorder::record(QString *error)
{
    QString reason;
    if (m_recording)
        return true;
    if (m_paused) {
        // Goes on at the end of the same file.
        if (!startInput(&reason)) {
            VRDLogError(QStringLiteral("recording failed: %1").arg(reason));
            if (error)
                *error = reason;
            return false;
        }
        m_paused = false;
        m_recording = true;
        return true;
    }
    // m_started stays set after stop or a failure, so this refusal is permanent.
    if (m_started) {
        // Starting again would truncate what this recorder wrote (after a failure, say).
        reason = QStringLiteral("the recording of %1 has ended").arg(m_path);
        VRDLogError(QStringLiteral("recording failed: %1").arg(reason));
        if (error)
            *error = reason;
        return false;
    }
    m_file.setFileName(m_path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        reason = QStringLiteral("cannot write %1: %2").arg(m_path, m_file.errorString());
    } else if (m_file.write(WavFile::canonicalHeader(WavFile::recordingFormat(), 0)) != 44) {
        reason = QStringLiteral("cannot write %1: %2").arg(m_path, m_file.errorString());
        m_file.close();
        // A file without a full header is removed rather than left behind.
        m_file.remove();
    } else if (!startInput(&reason)) {
        m_file.close();
        m_file.remove();
    }
    if (!reason.isEmpty()) {
        VRDLogError(QStringLiteral("recording failed: %1").arg(reason));
        if (error)
            *error = reason;
        return false;
    }
    m_dataBytes = 0;
    m_sumSquares = 0;
    m_meterSamples = 0;
    m_meterPeak = 0;
    // Meters start at kSilenceDb until updateMeters has samples.
    m_average = m_peak = kSilenceDb;
    m_recording = true;
    m_started = true;
    return true;
}

void AudioRecorder::pause()
{
    if (!m_recording)
        return;
    m_input->stop();
    m_input.reset();
    m_recording = false;
    m_paused = true;
}

void AudioRecorder::stop()
{
    if (!m_recording && !m_paused)
        return;
    if (m_input)
        m_input->stop();
    m_input.reset();
    const bool ok = finishFile();
    if (m_delegate)
        m_delegate->audioRecorderDidFinishRecording(this, ok);
}

bool AudioRecorder::finishFile()
{
    m_recording = false;
    m_paused = false;
    char size[4];
    bool ok = true;
    // The RIFF size is the data plus the 36 header bytes after that field: 32000 data bytes give
    // 32036.
    qToLittleEndian<quint32>(36 + m_dataBytes, size);
    ok = ok && m_file.seek(4) && m_file.write(size, 4) == 4;
    qToLittleEndian<quint32>(m_dataBytes, size);
    ok = ok && m_file.seek(40) && m_file.write(size, 4) == 4;
    // The flush runs even if a patch failed, so ok reflects both.
    ok = m_file.flush() && ok;
    if (!ok)
        VRDLogError(
            QStringLiteral("cannot finish %1: %2").arg(Paths::abbreviateWithTilde(m_path), m_file.errorString()));
    m_file.close();
    return ok;
}

void AudioRecorder::write(const QByteArray &pcm)
{
    // Chunks that arrive while paused or after the end are ignored.
    if (!m_recording)
        return;
    if (m_file.write(pcm) != pcm.size()) {
        fail(QStringLiteral("cannot write %1: %2").arg(m_path, m_file.errorString()));
        return;
    }
    m_dataBytes += quint32(pcm.size());
    if (!m_metering)
        return;
    // Samples are read as 16-bit little-endian; an odd trailing byte is written but not metered.
    const qsizetype n = pcm.size() / 2;
    for (qsizetype i = 0; i < n; ++i) {
        const int s = qFromLittleEndian<qint16>(pcm.constData() + 2 * i);
        m_sumSquares += double(s) * s;
        m_meterPeak = std::max(m_meterPeak, std::abs(s));
    }
    m_meterSamples += n;
}

void AudioRecorder::fail(const QString &error)
{
    if (!m_recording)
        return;
    VRDLogError(QStringLiteral("recording failed: %1").arg(error));
    m_input->stop();
    // The input may be the sender of this call.
    m_input.release()->deleteLater();
    finishFile();
    if (m_delegate) {
        m_delegate->audioRecorderEncodeErrorDidOccur(this, error);
        m_delegate->audioRecorderDidFinishRecording(this, false);
    }
}

double AudioRecorder::currentTime() const
{
    // 16000 Hz of 2-byte mono samples is 32000 bytes a second: 64000 bytes give 2.0 s.
    return m_dataBytes / 32000.0;
}

static float decibels(double amplitude)
{
    if (amplitude <= 0)
        return AudioRecorder::kSilenceDb;
    // Full scale 32768 gives 0 dB and 3277 about -20 dB; quieter values are clamped at kSilenceDb.
    return std::max(AudioRecorder::kSilenceDb, float(20.0 * std::log10(amplitude / 32768.0)));
}

void AudioRecorder::updateMeters()
{
    if (!m_metering || m_meterSamples == 0)
        return;
    // RMS over the samples since the last update; the sums are then reset, so each call reports
    // one interval, and with no new samples the previous values stay.
    m_average = decibels(std::sqrt(m_sumSquares / double(m_meterSamples)));
    m_peak = decibels(m_meterPeak);
    m_sumSquares = 0;
    m_meterSamples = 0;
    m_meterPeak = 0;
}

// The channel argument is ignored: every channel gets the same value.
float AudioRecorder::averagePower(int) const
{
    return m_average;
}

float AudioRecorder::peakPower(int) const
{
    return m_peak;
}
