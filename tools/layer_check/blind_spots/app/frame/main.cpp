#include <QApplication>

#include "app_version.h"
#include "data/app_events.h"
