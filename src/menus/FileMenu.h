#pragma once
// The two file-menu passes of the menu loop.
#include "menus/Menus.h"

MenuState FileMenu();
MenuState MiniFileMenu();
