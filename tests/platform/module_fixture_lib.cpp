// A tiny shared object for the module loader tests: two exports and an ordinal table.
#include "platform/ordinal_table.h"

extern "C" {

int FixtureAdd(int a, int b) {
    return a + b;
}
int FixtureTwice(int a) {
    return 2 * a;
}
static int hiddenThird(int a) {
    return 3 * a;
}

QbOrdinalEntry QbOrdinalTable[] = {
    {101, "FixtureAdd", reinterpret_cast<void*>(&FixtureAdd)},
    {102, "FixtureTwice", reinterpret_cast<void*>(&FixtureTwice)},
    {250, "hiddenThird", reinterpret_cast<void*>(&hiddenThird)},
    {0, nullptr, nullptr},
};
}
