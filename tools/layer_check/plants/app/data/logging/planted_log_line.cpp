#include "app_version.h"

#include <QWidget>
