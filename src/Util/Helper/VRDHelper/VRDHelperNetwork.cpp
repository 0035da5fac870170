#include "VRDHelper.h"

#include "Reachability.h"

bool VRDHelper::isReachable()
{
    return Reachability::probe(Reachability::defaultHost()) != Reachability::NotReachable;
}

bool VRDHelper::isReachableViaWiFi()
{
    return Reachability::probe(Reachability::defaultHost()) == Reachability::ReachableViaWiFi;
}

bool VRDHelper::isReachableViaWWAN()
{
    return Reachability::probe(Reachability::defaultHost()) == Reachability::ReachableViaWWAN;
}
