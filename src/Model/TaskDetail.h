/*
 * Holds the task detail reply as three parts held by shared pointer, with VRDErrorInfo for the
 * error fields. Each getter hands out the shared part, so a change made through it shows in every
 * holder.
 */
#pragma once

#include "TaskConfiguration.h"
#include "TaskInfo.h"
#include "TaskParticipation.h"
#include "VRDErrorInfo.h"

#include <memory>

// The task detail reply; each part is nothing when the reply lacks it.
class TaskDetail : public VRDErrorInfo
{
public:
    // Null until set; check each part before use.
    std::shared_ptr<TaskInfo> taskInfo() const { return m_taskInfo; }
    void setTaskInfo(const std::shared_ptr<TaskInfo> &v) { m_taskInfo = v; }
    std::shared_ptr<TaskParticipation> implementation() const { return m_implementation; }
    void setImplementation(const std::shared_ptr<TaskParticipation> &v) { m_implementation = v; }
    std::shared_ptr<TaskConfiguration> taskConfig() const { return m_taskConfig; }
    void setTaskConfig(const std::shared_ptr<TaskConfiguration> &v) { m_taskConfig = v; }

private:
    std::shared_ptr<TaskInfo> m_taskInfo;
    std::shared_ptr<TaskParticipation> m_implementation;
    std::shared_ptr<TaskConfiguration> m_taskConfig;
};
