#pragma once

#include "WAError.h"

// Told how a storage proxy login went.
class WAAuthenticationDelegate
{
public:
    virtual ~WAAuthenticationDelegate() = default;
    virtual void loginDidSucceed() {}
    virtual void loginDidFailWithError(const WAError & /*error*/) {}
};
