#pragma once
// The PostgreSQL connection behind Database (libpqxx).

#include "Database.h"

#include <memory>
#include <string>

namespace standin {

// Connects to `address` (a postgresql:// address); `name` is how messages show it. Throws
// DbUnavailable when the server cannot be reached.
std::unique_ptr<Connection> OpenPostgres(const std::string& address, const std::string& name);

}  // namespace standin
