// HttpStatus: the status of one fetch, a real HTTP status or one of the program's own codes for
// what went wrong before an answer came (or for pages that were never fetched).
#pragma once

#include <cstdint>

enum HttpStatus : int32_t {
    HttpOk = 200,
    HttpNotModified = 304,
    HttpNotFound = 404,
    HttpUnsupportedType = 415,
    HttpServerError = 500,        // also: the local file cannot be written
    HttpServiceUnavailable = 503, // also: the request cannot be sent
    HttpGatewayTimeout = 504,     // also: a read fails
    HttpTimedOut = 900,
    HttpSecureChannelFailed = 901,
    HttpHostNotResolved = 902,
    HttpBadAddress = 903,
    HttpCannotConnect = 904,
    HttpNotVisited = 1000, // also a download the user stopped
    HttpMarkupErrors = 1002,
    HttpUserCreated = 1003,
};

// 200, every 3xx and the program's codes 1000 to 1003 count as success.
constexpr bool IsStatusOk(int32_t status)
{
    return status == HttpOk || (status >= 300 && status <= 399) || (status >= 1000 && status <= 1003);
}
