#pragma once

#include <QString>

// The profile fields that saving personal information sends.
class PersonSaveInfo
{
public:
    virtual ~PersonSaveInfo() = default;
    virtual QString nickName() const = 0;
    virtual QString location() const = 0;
    virtual QString gender() const = 0;
};
