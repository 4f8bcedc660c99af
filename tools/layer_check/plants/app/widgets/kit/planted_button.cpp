#include "moc_app.cpp"
