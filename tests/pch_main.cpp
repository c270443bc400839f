// The precompiled header the test programs share is made with this program.
int main()
{
    return 0;
}
