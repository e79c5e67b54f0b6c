#pragma once

#include <QString>
#include <optional>

namespace feedupdater {

// The decimal number a text starts with, blanks around it aside: an
// optional sign, then digits and points, shortened until it reads as a
// number ("80.9.1" reads as 80.9, "250 bytes" as 250). nullopt when none.
std::optional<double> leadingNumber(const QString& text);

}  // namespace feedupdater
