#pragma once
// Code that fails in the ways a panic report must trace back to this file's
// source (faulting_code.cpp), each from a function of its own.
namespace tarnwick_desktop_lib::testing {

// std::vector::at past the end: thrown inside the C++ runtime library.
void read_past_the_end();
// A throw expression in our own code.
void throw_a_runtime_error();
// webshell::panic().
void raise_a_panic();
// std::expected::value() of an error.
void take_the_value_of_an_error();

}  // namespace tarnwick_desktop_lib::testing
