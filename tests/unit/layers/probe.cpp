// Built only by the layer checks, never by the default build: it includes one
// header into a target so that the build tells whether the target may see it.
#include PROBE_HEADER

int main()
{
    return 0;
}
