/* A library that exports no commission function. */
int OtraFuncion(void)
{
    return 1;
}
