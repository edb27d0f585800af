/*
 * Declares one empty class and includes nothing, so including it pulls in no other header.
 */
#pragma once
class Reader {};
