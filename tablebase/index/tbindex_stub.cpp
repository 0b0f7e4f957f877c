// placeholder until the index functions land
