/*
 * Declares the event name, which app_events.cpp takes from colorName.
 */
#pragma once

#include <QString>

QString appEventName();
