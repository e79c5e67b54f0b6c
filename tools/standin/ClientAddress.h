#pragma once

#include <string>

namespace standin {

// The client a connection's source address stands for, as the limits count
// clients. Every address of 127.0.0.0/8 and ::1 reaches a loopback listener
// from this computer, so they are all one client: counted apart, a single
// local process could take each limit many times over by choosing its
// source address. Other addresses stand for themselves.
std::string clientOf(const std::string& address);

}  // namespace standin
