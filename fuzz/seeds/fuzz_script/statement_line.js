if (a)
{
}