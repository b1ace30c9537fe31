// A shared object that depends on the module fixture but exports neither its functions nor an
// ordinal table of its own.
extern "C" int FixtureAdd(int a, int b);

extern "C" int FixtureUser(int a) {
    return FixtureAdd(a, 1);
}
