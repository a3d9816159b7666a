// Asio and Beast compiled once for every program that speaks WebSocket (BOOST_*_SEPARATE_COMPILATION).
#include <utility>  // Boost 1.74 + g++ 12 in C++20: before Asio

#include <boost/asio/impl/src.hpp>
#include <boost/beast/src.hpp>
