/*
 * Answers reachability questions with a fresh probe on each call, so two of these calls made in a
 * row may see different network states.
 */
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

bool VRDHelper::isWebURL(const QUrl &url)
{
    // QUrl keeps the scheme in lower case.
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

bool VRDHelper::isReachableViaWWAN()
{
    return Reachability::probe(Reachability::defaultHost()) == Reachability::ReachableViaWWAN;
}
