/*
 * Declares the function that joins transport and state names.
 */
#pragma once

#include <string>

std::string releaseUrl();
