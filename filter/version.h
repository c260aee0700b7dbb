// The library's versions: the product's (from the build) and the filter interface's.
#ifndef KVFILTER_FILTER_VERSION_H
#define KVFILTER_FILTER_VERSION_H

#include "kvfilter_version.h"

// What KorvanelFilterGetVersion reports: interface 1.1.
#define KVFILTER_INTERFACE_VERSION 0x00010001

#endif  // KVFILTER_FILTER_VERSION_H
