#pragma once
// A request the designer refuses: the HTTP status and the reason the page
// shows. Nothing has been changed when one is thrown.

#include <stdexcept>
#include <string>

namespace torvane::designer {

class RequestError : public std::runtime_error {
public:
    explicit RequestError(const std::string& why, int status = 400) : std::runtime_error(why), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

}  // namespace torvane::designer
