/* sample.c: tabs, spaces, quotes and Shift-JIS text for KvFilter */
#include <stdio.h>

int main(void)
{
	int    count = 3;      /* ”‚ğ”‚¦‚é */
	const char *msg = "a    b\t\"  c";
        char c = ' ';   	/* space before a tab */
	printf("%s\n",    msg);	// “ú–{Œê‚ÌƒRƒƒ“ƒg
    return  0;
}
