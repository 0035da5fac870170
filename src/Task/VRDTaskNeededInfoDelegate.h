/*
 * A callback interface for the form's answers; the form controller keeps only a raw pointer to it.
 */
#pragma once

#include <QJsonObject>

class VRDNeededInfoGetController;

// Receives the task form's answers.
class VRDTaskNeededInfoDelegate
{
public:
    virtual ~VRDTaskNeededInfoDelegate() = default;
    virtual void neededInfoVC(VRDNeededInfoGetController *controller, const QJsonObject &answers) = 0;
};
