#pragma once
// A failure of the launcher's set-up: its message and the failing call's result.
#include <exception>
#include <string>

class simpleException : public std::exception {
public:
    simpleException(std::string message, int code) : mMessage(std::move(message)), mCode(code) {}
    const char *what() const noexcept override { return mMessage.c_str(); }
    int code() const { return mCode; }

private:
    std::string mMessage;
    int mCode;
};
