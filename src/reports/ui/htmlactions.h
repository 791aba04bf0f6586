#pragma once
// The Tools menu's grade files for the marks and course web systems and the
// HTML post-it pages.

class ShellBindings;

void installHtmlActions(ShellBindings& shell);
