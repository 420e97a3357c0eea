-- A first look at the patched language: names are matched without regard to case.
Greeting = "Hello from the marking controller"
local Count = 3
for i = 1, COUNT do
  PRINT(greeting .. " (" .. i .. "/" .. count .. ")")
end
