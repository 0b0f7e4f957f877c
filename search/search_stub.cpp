// placeholder until the search lands
