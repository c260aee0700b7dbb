// The library's version, read by the code and by the version resource alike.
#ifndef KVFILTER_FILTER_VERSION_H
#define KVFILTER_FILTER_VERSION_H

#define KVFILTER_VERSION_MAJOR 1
#define KVFILTER_VERSION_MINOR 0
#define KVFILTER_VERSION_PATCH 0
#define KVFILTER_VERSION_STRING "1.0.0"

// What KorvanelFilterGetVersion reports: interface 1.1.
#define KVFILTER_INTERFACE_VERSION 0x00010001

#endif  // KVFILTER_FILTER_VERSION_H
