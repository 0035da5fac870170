#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// A user's home folder of the test's own (HOME), without XDG_CONFIG_HOME, so the desktop's
// folders (Pictures, Videos) have their usual names; both come back as they were when it goes.
class UserHome
{
public:
    UserHome()
        : m_previousHome(qgetenv("HOME"))
        , m_previousConfig(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("HOME", QFile::encodeName(m_dir.path()));
        qunsetenv("XDG_CONFIG_HOME");
    }
    ~UserHome()
    {
        qputenv("HOME", m_previousHome);
        if (!m_previousConfig.isNull())
            qputenv("XDG_CONFIG_HOME", m_previousConfig);
    }
    UserHome(const UserHome &) = delete;
    UserHome &operator=(const UserHome &) = delete;

    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    const QByteArray m_previousHome;
    const QByteArray m_previousConfig;
};
