/*
 * Holds the user's level as texts. VRDParser::personLevel reads score, levelName and
 * next_nextLevelScore through the numeric accessor, and next_levelName through the string one.
 */
#pragma once

#include <QString>

// The user's level.
class VRDLevel
{
public:
    QString score() const { return m_score; }
    void setScore(const QString &v) { m_score = v; }
    QString levelName() const { return m_levelName; }
    void setLevelName(const QString &v) { m_levelName = v; }
    QString next_levelName() const { return m_next_levelName; }
    void setNext_levelName(const QString &v) { m_next_levelName = v; }
    QString next_nextLevelScore() const { return m_next_nextLevelScore; }
    void setNext_nextLevelScore(const QString &v) { m_next_nextLevelScore = v; }

private:
    QString m_score;
    QString m_levelName;
    QString m_next_levelName;
    QString m_next_nextLevelScore;
};
