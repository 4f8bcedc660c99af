/*
 * Declares the function that gives callers the owned handles as a list.
 */
#pragma once

#include <vector>

std::vector<int> ownedHandles();
